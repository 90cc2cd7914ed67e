/*
 * Lets a test work on real files without sharing them with another test: it plants inputs with
 * Write, runs code on Root() and looks at the results with Read and Exists.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A fresh folder under the system's temp folder, removed with everything in it when
// the object goes. Files are named relative to it.
class TempTree {
public:
    TempTree() {
        // mkdtemp replaces the X's in place, so it needs a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-tools-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
    }
    ~TempTree() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // A copy would delete the same folder a second time, possibly while the other object still
    // uses it.
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    [[nodiscard]] const std::filesystem::path& Root() const { return root_; }

    void Write(const std::string& relative, const std::string& text) const {
        const auto path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps line ends exactly as given. The temporary stream closes at the end of
        // the statement, so the text is in the file when Write returns.
        std::ofstream(path, std::ios::binary) << text;
    }

    [[nodiscard]] std::string Read(const std::string& relative) const {
        std::ifstream in(root_ / relative, std::ios::binary);
        std::stringstream text;
        // A missing file reads as an empty string; use Exists to tell the two apart.
        text << in.rdbuf();
        return text.str();
    }

    [[nodiscard]] bool Exists(const std::string& relative) const {
        return std::filesystem::exists(root_ / relative);
    }

private:
    std::filesystem::path root_;
};
