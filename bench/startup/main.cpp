// Start-up time and memory of Orvel, side by side with ghostwriter (Debian's package) when it is
// installed. Needs an X display (xvfb-run -a) and, as root, QTWEBENGINE_DISABLE_SANDBOX=1.
//
// Start-up: from starting the process to its window being mapped. Orvel maps its window only after
// the editor page has reported "initialized" and has answered the page calls of the new document, so
// this is the time to an editable window. Memory: resident size (RSS) and proportional size (PSS) of
// the program's process and every process under it (the web engine's helpers), with one empty
// document, a few seconds after start-up.
//
// Usage: bench_startup [runs]   (5 runs each by default; the median start-up is printed)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <csignal>
#include <map>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

#include "../BenchFigures.h"

namespace {

struct Program {
  const char* name;
  QString path;
  QStringList arguments;
  QString title;  // the window title that counts; empty: any mapped window of the process
};

struct Sample {
  qint64 startupMs = -1;
  long rssKb = 0;
  long pssKb = 0;
  int processes = 0;
};

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
  free(reply);
  return atom;
}

QByteArray Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr);
  QByteArray value;
  if (reply)
    value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
  free(reply);
  return value;
}

// True when a top-level window of process `pid` is mapped (and has `title`, when one is given).
bool WindowShown(xcb_connection_t* c, xcb_window_t root, qint64 pid, const QString& title) {
  static const xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");
  static const xcb_atom_t nameAtom = Atom(c, "_NET_WM_NAME");
  static const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (!tree)
    return false;
  bool found = false;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
    const QByteArray pidValue = Property(c, children[i], pidAtom, XCB_ATOM_CARDINAL);
    if (pidValue.size() != 4 || *reinterpret_cast<const uint32_t*>(pidValue.constData()) != uint32_t(pid))
      continue;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
    const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    if (mapped && (title.isEmpty() || QString::fromUtf8(Property(c, children[i], nameAtom, utf8)) == title))
      found = true;
  }
  free(tree);
  return found;
}

// `pid` and every process under it.
std::vector<long> ProcessTree(long pid) {
  std::multimap<long, long> children;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool ok = false;
    const long p = entry.toLong(&ok);
    if (!ok)
      continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
    if (!stat.open(QIODevice::ReadOnly))
      continue;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1)
      children.emplace(fields[1].toLong(), p);
  }
  std::vector<long> tree{pid};
  for (size_t i = 0; i < tree.size(); ++i) {
    const auto range = children.equal_range(tree[i]);
    for (auto it = range.first; it != range.second; ++it)
      tree.push_back(it->second);
  }
  return tree;
}

long FieldKb(const QString& file, const QByteArray& field) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith(field))
      return line.mid(field.size()).trimmed().split(' ').first().toLong();
  }
  return 0;
}

Sample MeasureProgram(xcb_connection_t* c, xcb_window_t root, const Program& program) {
  Sample sample;
  QTemporaryDir home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home.path());
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
  if (geteuid() == 0)
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  process.start(program.path, program.arguments);
  if (!process.waitForStarted())
    return sample;
  while (clock.elapsed() < 60000 && process.state() == QProcess::Running) {
    if (WindowShown(c, root, process.processId(), program.title)) {
      sample.startupMs = clock.elapsed();
      break;
    }
    QThread::msleep(5);
  }
  if (sample.startupMs >= 0) {
    QThread::sleep(3);  // let the helpers settle
    for (long pid : ProcessTree(process.processId())) {
      sample.rssKb += FieldKb(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS:");
      sample.pssKb += FieldKb(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss:");
      ++sample.processes;
    }
  }
  process.terminate();
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
  }
  return sample;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "bench_startup needs an X display (run it under xvfb-run -a)\n");
    return 1;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

  std::vector<Program> programs{{"Orvel", QStringLiteral(ORVEL_BINARY), {QStringLiteral("--new")},
                                 QStringLiteral("Untitled - Orvel")}};
  const QString ghostwriter = QStandardPaths::findExecutable(QStringLiteral("ghostwriter"));
  if (!ghostwriter.isEmpty())
    programs.push_back({"ghostwriter", ghostwriter, {}, QString()});

  std::printf("%-12s %10s %10s %10s %10s %6s\n", "program", "start ms", "best ms", "RSS MiB", "PSS MiB", "procs");
  for (const Program& program : programs) {
    std::vector<double> times;
    Sample last;
    for (int i = 0; i < runs; ++i) {
      last = MeasureProgram(c, root, program);
      if (last.startupMs >= 0)
        times.push_back(double(last.startupMs));
    }
    if (times.empty()) {
      std::printf("%-12s did not show a window\n", program.name);
      continue;
    }
    const Figures startup = FiguresOf(times);
    std::printf("%-12s %10.0f %10.0f %10.1f %10.1f %6d\n", program.name, startup.median, startup.low, last.rssKb / 1024.0,
                last.pssKb / 1024.0, last.processes);
  }
  if (ghostwriter.isEmpty())
    std::printf("ghostwriter: not installed (apt-get install ghostwriter) - no comparison\n");
  xcb_disconnect(c);
  return 0;
}
