// A child process for the process-runner tests. Modes:
//   argv ARGS...      writes every argument as "<length>:<bytes>\n" to standard output
//   exit N            writes "to stdout" and "to stderr" to both streams, exits with N
//   stdin             writes how many bytes standard input gave
//   fds               writes the open descriptors other than 0, 1 and 2
//   env NAME          writes the value of the environment variable
//   sleep MS          sleeps, then exits 0
//   cwd               writes the folder it runs in
#include <dirent.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2)
        return 100;
    std::string mode = argv[1];
    if (mode == "argv") {
        for (int i = 2; i < argc; ++i)
            printf("%zu:%s\n", strlen(argv[i]), argv[i]);
        return 0;
    }
    if (mode == "exit" && argc > 2) {
        fputs("to stdout\n", stdout);
        fflush(stdout);
        fputs("to stderr\n", stderr);
        return atoi(argv[2]);
    }
    if (mode == "stdin") {
        char buf[256];
        size_t total = 0;
        ssize_t n;
        while ((n = read(0, buf, sizeof buf)) > 0)
            total += static_cast<size_t>(n);
        printf("%zu%s\n", total, n < 0 ? " error" : "");
        return 0;
    }
    if (mode == "fds") {
        DIR* d = opendir("/proc/self/fd");
        if (!d)
            return 101;
        int self = dirfd(d);
        while (dirent* e = readdir(d)) {
            int fd = atoi(e->d_name);
            if (e->d_name[0] == '.' || fd <= 2 || fd == self)
                continue;
            printf("%d\n", fd);
        }
        closedir(d);
        return 0;
    }
    if (mode == "env" && argc > 2) {
        const char* v = getenv(argv[2]);
        printf("%s\n", v ? v : "(unset)");
        return 0;
    }
    if (mode == "sleep" && argc > 2) {
        usleep(static_cast<useconds_t>(atoi(argv[2])) * 1000);
        return 0;
    }
    if (mode == "cwd") {
        char buf[4096];
        printf("%s\n", getcwd(buf, sizeof buf) ? buf : "(none)");
        return 0;
    }
    return 100;
}
