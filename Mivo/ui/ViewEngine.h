#pragma once

class QQmlEngine;

// What an engine needs before it loads views, beside the types (which the QML modules register themselves, see
// QML_ELEMENT in the classes): the resource folder that holds the modules as an import path, a network that reads
// files and resources only (a view never fetches an address: remote pictures come through the providers), and the
// image providers views draw symbols and network pictures with. Theme's singleton factory calls it too, so an engine
// that reaches a view through a file address gets the providers as well.
//
// Thread rule: main thread only.
namespace ViewEngine {
// Idempotent: adds only what `engine` does not have yet.
void prepare(QQmlEngine& engine);
} // namespace ViewEngine
