// Export of the generated document (bench/documents.js) of about 100 KB of Markdown to every kind,
// beside the bare tools on the same input: pandoc with the same arguments, template and JSON (already
// in the installed API), and for PDF xelatex (and bibtex) with the same arguments and passes. Prints the best of several runs
// and the ratio (target: within 1.2 times the bare tools). Set CitationsFormat to "natbib" in the
// settings to measure natbib.
//
//   bench_export [kilobytes of Markdown, default 100]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "../BenchDocuments.h"
#include "../BenchFigures.h"
#include "app/Files.h"
#include "app/Process.h"
#include "app/Settings.h"
#include "convert/Export.h"
#include "convert/Pandoc.h"
#include "convert/PandocJsonAdapter.h"
#include "convert/XeLaTeX.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QTemporaryDir work;
  const double kilobytes = argc > 1 ? std::atof(argv[1]) : 100.0;
  const QByteArray markdown = GeneratedDocument("markdown", qsizetype(kilobytes * 1000));
  WriteFileText(work.path() + QStringLiteral("/refs.bib"), GeneratedDocument("bibliography"));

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
    const double ours = MeasureSteps(k.runs, [] {}, [&] {
                          return ExportDocument(output, k.kind, json, work.path(), QStringLiteral("Default"), message);
                        }).low / 1000;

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
    const double bare = MeasureSteps(k.runs, [] {}, [&] {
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
    }).low / 1000;
    if (ours < 0 || bare < 0) {
      std::printf("%-12s failed: %s\n", k.name, qPrintable(message));
      continue;
    }
    std::printf("%-12s %10.3f %10.3f %7.2f\n", k.name, ours, bare, ours / bare);
  }
  return 0;
}
