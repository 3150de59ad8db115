#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input_opening.h"
#include "engine/job/job_runner.h"
#include "support/media_probe.h"

// An engine of its own for each test, with its messages captured and a scratch folder.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest()
      : engine(InitEngine(status, nullptr, [this](const std::string& text, const std::string&) {
          messages.push_back(text);
        })) {}

  // The working values of the stages a test calls itself, outside a job.
  JobSettings& settings() { return job_settings; }
  // Files opened by a test itself, outside a job.
  TranscodeSession& session() { return files; }
  void OpenInput(const std::filesystem::path& path) {
    ::OpenInput(engine->options, job_settings, files.input_files, path);
  }

  ConversionStatus status;
  std::vector<std::string> messages;
  std::unique_ptr<Engine> engine;
  JobSettings job_settings;
  ScratchDir scratch;
  TranscodeSession files;
};
