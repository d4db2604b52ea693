// A native door at its plainest for the story read: it writes a file to the line named by
// LTL_COM1=fd:N in 4 kB blocks, one write() each, and ends. The floor the door's remote read
// is set against in bench/run_all.py, beside cat.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* line = std::getenv("LTL_COM1");
  if (argc != 2 || line == nullptr || std::strncmp(line, "fd:", 3) != 0) return 2;
  int out = std::atoi(line + 3);
  int in = open(argv[1], O_RDONLY);
  if (in < 0) return 1;
  char block[4096];
  for (ssize_t got; (got = read(in, block, sizeof block)) > 0;) {
    for (ssize_t done = 0; done < got;) {
      ssize_t n = write(out, block + done, std::size_t(got - done));
      if (n <= 0) return 1;
      done += n;
    }
  }
  return 0;
}
