#include "engine/picture/filter_graph.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace {

std::string SourceArguments(const AVFrame& model, AVRational rate) {
  const AVRational aspect =
      model.sample_aspect_ratio.num > 0 ? model.sample_aspect_ratio : AVRational{1, 1};
  return "video_size=" + std::to_string(model.width) + "x" + std::to_string(model.height) +
         ":pix_fmt=" + std::to_string(model.format) + ":time_base=1/" +
         std::to_string(AV_TIME_BASE) + ":pixel_aspect=" + std::to_string(aspect.num) + "/" +
         std::to_string(aspect.den) +
         (rate.num > 0 ? ":frame_rate=" + std::to_string(rate.num) + "/" + std::to_string(rate.den)
                       : std::string());
}

// Links the chain between the graph's source and sink, then checks and configures the graph.
bool LinkChain(AVFilterGraph& graph, AVFilterContext& source, AVFilterContext& sink,
               const std::string& description) {
  AVFilterInOut* chain_input = avfilter_inout_alloc();
  AVFilterInOut* chain_output = avfilter_inout_alloc();
  bool linked = chain_input && chain_output;
  if (linked) {
    // Named from the chain's side: its input is fed by our source, its output feeds the sink.
    chain_output->name = av_strdup("in");
    chain_output->filter_ctx = &source;
    chain_input->name = av_strdup("out");
    chain_input->filter_ctx = &sink;
    linked = avfilter_graph_parse_ptr(&graph, description.c_str(), &chain_input, &chain_output,
                                      nullptr) >= 0;
  }
  avfilter_inout_free(&chain_input);
  avfilter_inout_free(&chain_output);
  return linked && avfilter_graph_config(&graph, nullptr) >= 0;
}

}  // namespace

std::unique_ptr<PictureFilterGraph> PictureFilterGraph::Make(const AVFrame& model,
                                                             const std::string& description,
                                                             AVRational rate) {
  std::unique_ptr<PictureFilterGraph> filter(new PictureFilterGraph);
  filter->graph_.reset(avfilter_graph_alloc());
  filter->pushed_.reset(av_frame_alloc());
  filter->pulled_.reset(av_frame_alloc());
  if (!filter->graph_ || !filter->pushed_ || !filter->pulled_) return nullptr;
  AVFilterGraph& graph = *filter->graph_;
  // One thread, as the codecs have: the machine's other core decodes or encodes elsewhere.
  graph.nb_threads = 1;
  if (avfilter_graph_create_filter(&filter->source_, avfilter_get_by_name("buffer"), "in",
                                   SourceArguments(model, rate).c_str(), nullptr, &graph) < 0 ||
      avfilter_graph_create_filter(&filter->sink_, avfilter_get_by_name("buffersink"), "out",
                                   nullptr, nullptr, &graph) < 0 ||
      !LinkChain(graph, *filter->source_, *filter->sink_, description)) {
    return nullptr;
  }
  filter->width_ = model.width;
  filter->height_ = model.height;
  filter->format_ = model.format;
  return filter;
}

bool PictureFilterGraph::Push(const AVFrame& picture, int64_t time) {
  if (av_frame_ref(pushed_.get(), &picture) < 0) return false;
  pushed_->pts = time;
  // The source takes the reference and leaves `pushed_` blank.
  const int added = av_buffersrc_add_frame(source_, pushed_.get());
  av_frame_unref(pushed_.get());
  return added >= 0;
}

bool PictureFilterGraph::Finish() {
  return av_buffersrc_add_frame(source_, nullptr) >= 0;
}

AVFrame* PictureFilterGraph::Pull() {
  av_frame_unref(pulled_.get());
  if (av_buffersink_get_frame(sink_, pulled_.get()) < 0) return nullptr;
  // A filter may count in a finer time base than it was given (bwdif halves it).
  if (pulled_->pts != AV_NOPTS_VALUE) {
    pulled_->pts = av_rescale_q(pulled_->pts, av_buffersink_get_time_base(sink_), AV_TIME_BASE_Q);
  }
  return pulled_.get();
}

bool PictureFilterGraph::Takes(const AVFrame& picture) const {
  return picture.width == width_ && picture.height == height_ && picture.format == format_;
}
