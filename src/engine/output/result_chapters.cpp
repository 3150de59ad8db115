#include "engine/output/result_chapters.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace {

// Milliseconds keep a chapter's start within a picture at any rate a camera records.
constexpr AVRational kChapterTimeBase{1, 1000};

}  // namespace

bool WriteResultChapters(const std::vector<ResultChapter>& chapters, AVFormatContext& container) {
  if (chapters.empty()) return true;
  const auto count = static_cast<unsigned>(chapters.size());
  // The container frees the list and each chapter with itself.
  auto** list = static_cast<AVChapter**>(av_calloc(count, sizeof(AVChapter*)));
  if (!list) return false;
  container.chapters = list;
  for (unsigned index = 0; index < count; ++index) {
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!chapter) return false;
    list[index] = chapter;
    container.nb_chapters = index + 1;
    const ResultChapter& wanted = chapters[index];
    chapter->id = index + 1;
    chapter->time_base = kChapterTimeBase;
    chapter->start = av_rescale_q(wanted.start, AV_TIME_BASE_Q, kChapterTimeBase);
    chapter->end = av_rescale_q(wanted.end, AV_TIME_BASE_Q, kChapterTimeBase);
    if (av_dict_set(&chapter->metadata, "title", wanted.title.c_str(), 0) < 0) return false;
  }
  return true;
}
