#include "fuzz/FuzzInput.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace tavikfuzz {

namespace {

// Created on first use, removed when the process ends normally (a crash leaves it behind in
// the temporary folder, holding nothing but the last input). Kept in a plain array, which
// outlives the exit handler that removes the folder.
char g_folder[4096];

const char* folder() {
    if (!g_folder[0]) {
        const char* tmp = std::getenv("TMPDIR");
        const std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavikfuzz-XXXXXX";
        if (pattern.size() >= sizeof g_folder) {
            std::fprintf(stderr, "TMPDIR is too long\n");
            std::abort();
        }
        std::memcpy(g_folder, pattern.c_str(), pattern.size() + 1);
        if (!mkdtemp(g_folder)) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(g_folder, ignored);
        });
    }
    return g_folder;
}

} // namespace

void startApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "tavikfuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // lives as long as the process
}

QString scratchPath(const char* name) {
    return QFile::decodeName((std::string(folder()) + "/" + name).c_str());
}

QString writeInput(const std::uint8_t* data, std::size_t size, const char* name) {
    const std::string path = std::string(folder()) + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return QFile::decodeName(path.c_str());
}

} // namespace tavikfuzz
