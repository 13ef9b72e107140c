/* Stand-in for a sibling program: records how it was started into the file named by
 * ORVANE_LAUNCH_STUB_OUT (written aside, then renamed, so a reader sees all or nothing).
 * Lines: pid, working directory, open descriptors above 2, SIGPIPE disposition, then
 * every argv element as hex so that spaces, quotes and newlines survive. */
#define _GNU_SOURCE
#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int extra_descriptors(void) {
  DIR* d = opendir("/proc/self/fd");
  if (d == NULL) return -1;
  int n = 0;
  struct dirent* e;
  while ((e = readdir(d)) != NULL) {
    int fd = atoi(e->d_name);
    if (e->d_name[0] >= '0' && e->d_name[0] <= '9' && fd > 2 && fd != dirfd(d)) ++n;
  }
  closedir(d);
  return n;
}

int main(int argc, char** argv) {
  const char* out = getenv("ORVANE_LAUNCH_STUB_OUT");
  if (out == NULL || *out == 0) return 0;
  const int fds = extra_descriptors();
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof(cwd)) == NULL) strcpy(cwd, "?");
  struct sigaction sa;
  sigaction(SIGPIPE, NULL, &sa);

  char tmp[PATH_MAX];
  snprintf(tmp, sizeof(tmp), "%s.part", out);
  FILE* f = fopen(tmp, "w");
  if (f == NULL) return 1;
  fprintf(f, "pid=%ld\ncwd=%s\nfds=%d\nsigpipe=%s\n", (long)getpid(), cwd, fds,
          sa.sa_handler == SIG_IGN ? "ign" : sa.sa_handler == SIG_DFL ? "dfl" : "other");
  for (int i = 0; i < argc; ++i) {
    fputs("arg=", f);
    for (const unsigned char* p = (const unsigned char*)argv[i]; *p; ++p) fprintf(f, "%02x", *p);
    fputc('\n', f);
  }
  if (fclose(f) != 0) return 1;
  return rename(tmp, out) == 0 ? 0 : 1;
}
