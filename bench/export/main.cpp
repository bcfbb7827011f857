// Export of a generated document of about 100 KB of Markdown to every kind, beside the bare tools on
// the same input: pandoc with the same arguments, template and JSON (already in the installed API), and
// for PDF xelatex (and bibtex) with the same arguments and passes. Prints the best of several runs
// and the ratio (target: within 1.2 times the bare tools). Set CitationsFormat to "natbib" in the
// settings to measure natbib.
//
//   bench_export [kilobytes of Markdown, default 100]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/Files.h"
#include "app/Process.h"
#include "app/Settings.h"
#include "convert/Export.h"
#include "convert/Pandoc.h"
#include "convert/PandocJsonAdapter.h"
#include "convert/XeLaTeX.h"

namespace {

// A deterministic Markdown document of at least `size` bytes: headings, styled text, links, notes,
// citations, lists, tables, quotes, code and math.
QByteArray MakeMarkdown(qsizetype size) {
  static const char* const words[] = {"lorem",      "ipsum",  "dolor",   "sit", "amet",    "consectetur",
                                      "adipiscing", "elit",   "sed",     "do",  "eiusmod", "tempor",
                                      "naïve",      "façade", "harbour", "✓"};
  unsigned state = 12345;
  auto text = [&](int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i) {
      state = state * 1103515245u + 12345u;
      if (i > 0)
        out += ' ';
      out += words[(state >> 16) % (sizeof words / sizeof *words)];
    }
    return out;
  };
  QByteArray md = "---\ntitle: Benchmark\nauthor: Orvel\nbibliography: refs.bib\n---\n\n";
  for (int i = 1; md.size() < size; ++i) {
    const QByteArray n = QByteArray::number(i % 20);
    md += "## Section " + QByteArray::number(i) + "\n\n" + text(30) + " *" + text(3) + "* **" + text(2) + "** [" +
          text(2) + "](http://example.com/" + n + ") `code` $x^2$ [@key" + n + ", p. 3]^[A note: " + text(6) + "].\n\n";
    md += "- " + text(6) + "\n- " + text(6) + "\n    1. " + text(4) + "\n\n";
    md += "| a | b | c |\n|:--|--:|---|\n| " + text(2) + " | " + text(3) + " | " + text(1) + " |\n\n";
    md += "> " + text(20) + "\n\n```\n" + text(5) + "\n```\n\n";
  }
  return md;
}

QByteArray MakeBibliography() {
  QByteArray bib;
  for (int i = 0; i < 20; ++i) {
    const QByteArray n = QByteArray::number(i);
    bib += "@book{key" + n + ",\n  author = {Author, Some" + n + "},\n  title = {Title " + n +
           "},\n  publisher = {Press},\n  year = {20" + n.rightJustified(2, '0') + "}\n}\n";
  }
  return bib;
}

template <typename F>
double Best(int runs, F&& f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    if (!f())
      return -1;
    best = std::min(best, timer.nsecsElapsed() / 1e9);
  }
  return best;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QTemporaryDir work;
  const double kilobytes = argc > 1 ? std::atof(argv[1]) : 100.0;
  const QByteArray markdown = MakeMarkdown(qsizetype(kilobytes * 1000));
  WriteFileText(work.path() + QStringLiteral("/refs.bib"), MakeBibliography());

  QByteArray json, installed, error;
  if (!PandocToJson(markdown, QStringLiteral("markdown-smart"), json) ||
      !PandocJsonAdapter::Up(json, installed, error)) {
    std::fprintf(stderr, "pandoc failed: %s\n", json.constData());
    return 1;
  }
  std::printf("Markdown %.0f KB, Pandoc JSON %.0f KB, citations: %s\n\n", markdown.size() / 1e3, json.size() / 1e3,
              qPrintable(Settings::GetCitationsFormat()));
  std::printf("%-12s %10s %10s %7s\n", "kind", "Orvel s", "bare s", "ratio");

  const struct {
    const char* name;
    ExportKind kind;
    int runs;
  } kinds[] = {
      {"PDF", ExportKind::Pdf, 5},
      {"LaTeX", ExportKind::Latex, 9},
      {"HTML page", ExportKind::HtmlPage, 9},
      {"HTML slides", ExportKind::HtmlSlides, 9},
      {"DOCX", ExportKind::Docx, 9},
      {"RTF", ExportKind::Rtf, 9},
      {"EPUB", ExportKind::Epub, 9},
  };
  for (const auto& k : kinds) {
    const QString output = work.path() + QStringLiteral("/out");
    QString message;
    const double ours = Best(
        k.runs, [&] { return ExportDocument(output, k.kind, json, work.path(), QStringLiteral("Default"), message); });

    // The bare tools: the template on disk already, the JSON already in the installed API.
    const QString extension = GetTemplateExtension(k.kind);
    const QByteArray templateBytes = LoadTemplateText(QStringLiteral("Default") + extension);
    QString templatePath;
    if (!templateBytes.isEmpty()) {
      templatePath = work.path() + QStringLiteral("/template") + extension;
      WriteFileText(templatePath, templateBytes);
    }
    const bool pdf = k.kind == ExportKind::Pdf;
    const QString tex = work.path() + QStringLiteral("/x.tex");
    const QStringList arguments = PandocExportArguments(GetExportWriter(k.kind), templatePath, pdf ? tex : output,
                                                        Settings::GetCitationsFormat());
    const QString texFolder = work.path() + QStringLiteral("/tex");
    QDir().mkpath(texFolder);
    const double bare = Best(k.runs, [&] {
      ProcessOutput result;
      if (!RunProcess(GetPandocPath(), arguments, work.path(), QString(), installed, result))
        return false;
      if (!pdf)
        return true;
      // The same passes as the export: with natbib, bibtex and a third pass.
      const bool natbib = Settings::GetCitationsFormat() == QLatin1String("natbib");
      for (int pass = 0; pass < (natbib ? 3 : 2); ++pass) {
        RunProcess(QStringLiteral("xelatex"), XeLaTeXArguments(texFolder, tex), work.path(), QString(), QByteArray(),
                   result);
        if (natbib && pass == 0)
          RunProcess(QStringLiteral("env"),
                     {QStringLiteral("BIBINPUTS=") + work.path() + QLatin1Char(':'), QStringLiteral("bibtex"),
                      QStringLiteral("x")},
                     texFolder, QString(), QByteArray(), result);
      }
      return QFile::exists(texFolder + QStringLiteral("/x.pdf"));
    });
    if (ours < 0 || bare < 0) {
      std::printf("%-12s failed: %s\n", k.name, qPrintable(message));
      continue;
    }
    std::printf("%-12s %10.3f %10.3f %7.2f\n", k.name, ours, bare, ours / bare);
  }
  return 0;
}
