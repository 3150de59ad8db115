#pragma once

// The engine's entry points: prepare it once, describe a job, run the job.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/engine.h"

// Registers the libraries' devices and builds the engine with its option store.
std::unique_ptr<Engine> InitEngine(ConversionStatus& status, PreviewSurface* preview = nullptr,
                                   MessageBoxFn show_message = {});

// Job modes: which kinds are copied packet for packet instead of re-encoded.
inline constexpr int32_t kModeEncodeBoth = 0;
inline constexpr int32_t kModeCopyAudio = 1;
inline constexpr int32_t kModeCopyVideo = 3;
inline constexpr int32_t kModeCopyBoth = 4;

// Fills the request fields for one job. A drop flag drops its kind only when it equals 1.
void SetupJob(Engine& engine, int32_t width, int32_t mode, int32_t height, float fps,
              int32_t video_bit_rate, int32_t audio_bit_rate, uint8_t drop_video,
              uint8_t drop_audio);

// Puts the requested audio values and the audio codec into the working fields.
void ApplyAudioRequest(JobSettings& settings);

inline constexpr int32_t kJobRan = 0;
inline constexpr int32_t kJobNoOutput = 1;
inline constexpr int32_t kJobNoInput = 2;

// Runs one job on one or two inputs (the second may be empty) into one output file.
int32_t RunJob(Engine& engine, const std::filesystem::path& first_input,
               const std::filesystem::path& second_input, const std::filesystem::path& output);
