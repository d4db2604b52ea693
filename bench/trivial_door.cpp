// The least a door can do, linked with the door's libraries: the floor under the door's start
// to its first menu in bench/measure_remote.py. It writes the menu prompt to the line named by
// LTL_COM1=fd:N and waits for the caller to hang up.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main() {
  const char* line = std::getenv("LTL_COM1");
  if (line == nullptr || std::strncmp(line, "fd:", 3) != 0) return 2;
  int fd = std::atoi(line + 3);
  const char prompt[] = "What would you like to do? ";
  if (write(fd, prompt, sizeof prompt - 1) < 0) return 1;
  char byte;
  while (read(fd, &byte, 1) > 0) {
  }
  return 0;
}
