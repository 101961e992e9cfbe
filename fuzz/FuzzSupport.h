#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz entry point needs, set up once per process: an application object for the
// event loop, a throw-away home with a pinned account and machine, and waits scaled to almost
// nothing. The product's real files are never reached.
namespace FuzzSupport {

void prepare();

// `~/.korvane` of the throw-away home.
QString dataDirectory();

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Points the shared settings at a sandbox (started once) that answers every request with the
// input: the first byte picks the status from a few a service really sends, the rest is the body.
void serveEverywhere(const uint8_t* data, size_t size);

// Stops the run with a crash the fuzzer records, for a broken promise that is no crash itself.
[[noreturn]] void fail(const char* what);

} // namespace FuzzSupport
