// Process entry of Veltrane Player.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// The movie named on the command line: the value of "-swf", else the first
// argument that is not an option.
std::string FindMovieArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-swf") == 0 && i + 1 < argc) return argv[i + 1];
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') return argv[i];
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::fprintf(stderr, "[Veltrane] Veltrane Player %s\n", VELTRANE_VERSION);
  const std::string movie = FindMovieArgument(argc, argv);
  if (movie.empty()) {
    std::fprintf(stderr, "[Veltrane] No movie was named and this build has no game library yet.\n");
    return 0;
  }
  struct stat info {};
  if (movie.find("://") == std::string::npos && stat(movie.c_str(), &info) != 0) {
    std::fprintf(stderr, "[Veltrane] error: Cannot open \"%s\": %s\n", movie.c_str(), std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr, "[Veltrane] error: This build cannot play movies yet: \"%s\"\n", movie.c_str());
  return 1;
}
