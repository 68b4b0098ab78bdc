// A GeoPackage file as the fixture server's reader opens it for an import: the input is the
// file (written to a temporary file, without journal or write-ahead log), opened read-only.
// Its tables are described, then the geometries of every table with a geometry column are read
// as WKT (at most a few per table). A failure is a geopackage::Error whose text names the file;
// nothing else may escape.
#include "geopackage_io.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

// A folder of this run's own, removed at exit.
struct Folder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("geopackage_files_fuzz." + std::to_string(::getpid()));
    Folder()
    {
        std::error_code error;
        std::filesystem::create_directories(dir, error);
    }
    ~Folder()
    {
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
};

const std::string &packagePath()
{
    static const Folder folder;
    static const std::string path = (folder.dir / "input.gpkg").string();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string &path = packagePath();
    for (const char *companion : {"-journal", "-wal", "-shm"})
        std::remove((path + companion).c_str());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data), std::streamsize(size));
        if (!file)
            return 0;
    }
    try {
        for (const geopackage::Table &table : geopackage::describe(path)) {
            if (!table.geometry)
                continue;
            try {
                (void)geopackage::features(path, table.name, 4);
            } catch (const geopackage::Error &) {
                // one table's clear error; the others are still read
            }
        }
    } catch (const geopackage::Error &) {
        // the file's clear error
    }
    return 0;
}
