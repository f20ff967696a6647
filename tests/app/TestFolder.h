/*
 * Makes a uniquely named directory when constructed and deletes the whole tree when destroyed; in
 * between, tests write files by relative name and read them back by full path.
 */
#pragma once
// A fresh temporary folder per test, removed with everything in it afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TestFolder {
public:
    TestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vc-app-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer.
        char* made = ::mkdtemp(pattern.data());
        path_ = made ? std::string(made) + "/" : std::string();
    }
    ~TestFolder() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    // A copy's destructor would delete the folder while the other object still uses it.
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return path_; }  // ends with "/"
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::string p = path_ + name;
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // A file that cannot be opened reads as an empty string.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};
