#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <string>

namespace meta {

// Where metadata documents are read from: a name for messages and a reader of one asset's
// bytes by its path relative to assets/. The program reads the compiled-in bundle; tests
// serve bytes from memory.
struct AssetBundle {
    using Reader = std::function<QCoro::Task<QByteArray>(QString path)>;

    std::string name;
    Reader read;

    // The program's bundle, read through meta::getAsset.
    static AssetBundle application();
};

} // namespace meta
