// Zenlora desktop: builds the records, registers the services, opens the window, runs the loop.
#include <cstdio>
#include <span>
#include <string>

#include "app/documents.hpp"
#include "shell/app_host.hpp"
#include "zenlora_config.hpp"

int main(int argc, char** argv) {
  zenlora::StartOptions options;
  std::string error;
  if (!zenlora::parse_arguments(std::span<char*>(argv, argc), zenlora::config::kTestAutomation, options, error)) {
    std::fprintf(stderr, "error while running Zenlora desktop application: %s\n", error.c_str());
    return 2;
  }
  return zenlora::run_host(options, zenlora::packed_documents());
}
