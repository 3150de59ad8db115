#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/job_runner.h"
#include "support/media_probe.h"

// An engine of its own for each test, with its messages captured and a scratch folder.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest()
      : engine(InitEngine(status, nullptr, [this](const std::string& text, const std::string&) {
          messages.push_back(text);
        })) {}

  JobSettings& settings() { return engine->settings; }
  TranscodeSession& session() { return engine->session; }

  ConversionStatus status;
  std::vector<std::string> messages;
  std::unique_ptr<Engine> engine;
  ScratchDir scratch;
};
