#include <cstdio>
#include <iostream>
#include <string>

#include "app/CommandLine.h"
#include "app/MainLoop.h"
#include "platform/Folders.h"

int main(int argc, char** argv) {
  if (const int status = handleCommandLine(argc, argv, std::cout, std::cerr); status >= 0) return status;
  // Before anything is read or written: where the data is and where the
  // settings, scores and log go. Without them the game could only run blind.
  platform::FolderFacts facts;
  platform::GameFolders folders;
  std::string error;
  if (!platform::readFolderFacts(facts, error) || !platform::chooseGameFolders(facts, folders, error) ||
      !platform::useGameFolders(folders, error)) {
    std::fprintf(stderr, "vexa: %s\n", error.c_str());
    return 1;
  }
  return runMainLoop();
}
