#pragma once
// Start-up of the program: records, services, window, event loop.
#include <span>
#include <string>

#include "app/documents.hpp"

namespace zenlora {

struct StartOptions {
  bool automation = false;  // WebKitWebDriver drives the window (test builds only)
};

// Parses the command line: the shipped build takes no arguments; a test build accepts only
// WebKit's --automation. Returns false with a reason when the arguments are refused.
bool parse_arguments(std::span<char*> args, bool automation_build, StartOptions& options, std::string& error);

// Runs the program until the window closes. Returns the process exit status.
int run_host(const StartOptions& options, std::span<const PackedDocument> documents);

}  // namespace zenlora
