// lantern: the main program in every role (study program, patient record,
// help browser, page viewer). Start-up decides the role from the command line.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("lantern %s\n", LANTERN_VERSION);
      return 0;
    }
  }
  std::printf("lantern %s: the study window is not built yet; nothing to show.\n", LANTERN_VERSION);
  return 0;
}
