#pragma once
// A C stdio file that closes itself on every way out of the function that
// opened it.
#include <cstdio>
#include <string>

class CFile {
public:
    explicit CFile(const std::string& name, const char* mode = "r") : f_(std::fopen(name.c_str(), mode)) {}
    ~CFile() { close(); }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    std::FILE* get() const { return f_; }
    explicit operator bool() const { return f_ != nullptr; }
    void close() {
        if (f_) std::fclose(f_);
        f_ = nullptr;
    }

private:
    std::FILE* f_;
};
