#include "db/Database.h"

#include <stdexcept>

#include "db/PgDatabase.h"
#include "db/SqliteDatabase.h"

std::unique_ptr<Database> Database::Open(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) {
        std::string path = url.substr(7);
        if (path.rfind("//", 0) == 0) path = path.substr(2);
        if (path.empty()) throw std::runtime_error("database URL \"sqlite:\" names no file");
        return std::make_unique<SqliteDatabase>(path);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        return std::make_unique<PgDatabase>(url);
    }
    throw std::runtime_error("database URL must start with \"sqlite:\" or \"postgresql://\": " + url);
}
