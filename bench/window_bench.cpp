// The window as its user meets it, on Qt's off-screen platform.
//   window_bench add CLIP COUNT FOLDER    lists COUNT copies of CLIP (made in FOLDER) and tells
//                                         the window thread's longest stall, measured by a
//                                         timer ticking every 10 ms, and when the rows and all
//                                         their facts were in.
//   window_bench memory CLIP COUNT FOLDER [OPTIONS]
//                                         converts COUNT copies of CLIP three times over and
//                                         tells the window's resident memory when idle after
//                                         each batch; OPTIONS are lines of the settings file's
//                                         [output] section ("format=MP4 H.264\n...").

#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "ui/file_list.h"
#include "ui/main_window.h"
#include "ui/media_facts.h"
#include "ui/memory_release.h"

namespace {

// `options`: more of the settings file's [output] section, one "key=value" a line.
WindowSetup QuietSetup(const std::filesystem::path& folder, const std::string& options = {}) {
  WindowSetup setup;
  setup.settings.path = folder / "config.ini";
  std::ofstream(setup.settings.path)
      << "[output]\npath=" << (folder / "results").string() << "\nsavemode=1\n"
      << options << "[general]\nfirstlaunch=1\n";
  std::filesystem::create_directories(folder / "results");
  setup.services.notify = nullptr;
  setup.services.notify_result = nullptr;
  setup.services.show_progress = nullptr;
  setup.services.show_folder_notes = nullptr;
  return setup;
}

QStringList Copies(const std::filesystem::path& clip, int count,
                   const std::filesystem::path& folder) {
  QStringList paths;
  for (int copy = 0; copy < count; ++copy) {
    const std::filesystem::path path = folder / ("clip" + std::to_string(1000 + copy) + ".mts");
    std::filesystem::remove(path);
    std::filesystem::copy_file(clip, path);
    paths << QString::fromStdString(path.string());
  }
  return paths;
}

// The calling thread's own processor time: a gap between ticks the window's thread spent
// working is ours to answer for; one it spent waiting for a core, the machine's.
qint64 ThreadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A line of /proc/self/status in kB: "VmRSS", or its parts "RssAnon" (the heap, stacks and
// other private memory) and "RssFile" (the libraries' pages).
long StatusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

long ResidentKilobytes() {
  return StatusKilobytes("VmRSS");
}

int AddFiles(const std::filesystem::path& clip, int count, const std::filesystem::path& folder) {
  const QStringList paths = Copies(clip, count, folder);
  // Estimates by the bit rates: no sample is converted meanwhile, which is a matter of its own.
  MainWindow window(QuietSetup(folder, "format=Avi\nsize=320x240\nvideobitrate=400\n"));
  window.show();
  QTest::qWait(200);
  QElapsedTimer since_tick;
  qint64 longest_stall = 0;
  qint64 longest_work = 0;
  qint64 worked_at_tick = ThreadMilliseconds();
  QTimer ticks;
  ticks.setInterval(10);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    longest_stall = std::max(longest_stall, since_tick.restart());
    const qint64 worked = ThreadMilliseconds();
    longest_work = std::max(longest_work, worked - worked_at_tick);
    worked_at_tick = worked;
  });
  QElapsedTimer clock;
  clock.start();
  since_tick.start();
  ticks.start();
  window.AddFilesInOrder(paths);
  const qint64 rows_in = clock.elapsed();
  if (!QTest::qWaitFor([&] { return !window.file_list()->IsReading(); }, 600000)) return 1;
  const qint64 facts_in = clock.elapsed();
  longest_stall = std::max(longest_stall, since_tick.elapsed());
  std::printf(
      "%d files: rows listed after %lld ms, all facts in after %lld ms; longest stall of "
      "the window's thread %lld ms (target: under 100 ms), of which its own work at most "
      "%lld ms\n",
      window.file_list()->RowCount(), static_cast<long long>(rows_in),
      static_cast<long long>(facts_in), static_cast<long long>(longest_stall),
      static_cast<long long>(longest_work));
  return longest_stall < 100 ? 0 : 1;
}

int IdleMemory(const std::filesystem::path& clip, int count, const std::filesystem::path& folder,
               const std::string& options) {
  const QStringList paths = Copies(clip, count, folder);
  MainWindow window(QuietSetup(folder, options));
  window.show();
  QTest::qWait(200);
  std::printf("open, idle: %ld kB\n", ResidentKilobytes());
  for (int batch = 1; batch <= 3; ++batch) {
    window.file_list()->ClearList();
    std::filesystem::remove_all(folder / "results");
    std::filesystem::create_directories(folder / "results");
    window.AddFilesInOrder(paths);
    if (!QTest::qWaitFor([&] { return !window.file_list()->IsReading(); }, 600000)) return 1;
    QTest::qWait(500);
    window.RunCommand(control::kConvert);
    if (!QTest::qWaitFor([&] { return !window.IsConverting(); }, 3600000)) return 1;
    // The estimates' samples run again once the batch lets go of the cores.
    QTest::qWait(3000);
    // In use by the program, and held by the allocator though free, in mapped blocks too.
    const struct mallinfo2 heap = mallinfo2();
    std::printf(
        "after batch %d, idle: %ld kB, of it private %ld kB and libraries %ld kB "
        "(allocated %zu kB, of it in mapped blocks %zu kB; free but held %zu kB)\n",
        batch, ResidentKilobytes(), StatusKilobytes("RssAnon"), StatusKilobytes("RssFile"),
        (heap.uordblks + heap.hblkhd) / 1024, heap.hblkhd / 1024, heap.fordblks / 1024);
    // What a trim now would give back: memory freed since the window's own trim.
    malloc_trim(0);
    std::printf("  trimmed again now: %ld kB, of it private %ld kB\n", ResidentKilobytes(),
                StatusKilobytes("RssAnon"));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // As the window's own main does.
  LimitHeldMemory();
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: window_bench add|memory CLIP COUNT FOLDER [OPTIONS]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  UseUtf8FileNames();
  // Each line as it comes: a run takes minutes.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string mode = argv[1];
  const int count = std::stoi(argv[3]);
  if (mode == "add") return AddFiles(argv[2], count, argv[4]);
  if (mode == "memory") return IdleMemory(argv[2], count, argv[4], argc == 6 ? argv[5] : "");
  return 2;
}
