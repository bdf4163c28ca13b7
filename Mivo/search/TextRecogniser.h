#pragma once
// The text recognition engines of the search index: the text visible in a picture, line by line (the platform
// layer's document module, opened by the first picture read). An engine reads and sets up its model when it is made
// (about 10 MiB resident once loaded), so engines are kept for the next picture, and the next refresh, rather than
// made per thread: the threads a refresh cuts on come and go with it.
//
// Thread rule: any thread. Calls at the same time use engines of their own (one is made for a call that finds none
// idle), so at most as many engines exist as calls overlap (two: a refresh cuts on two threads); once a refresh
// ends, `keepOne` lets the others go, so an idle app holds one.
#include <QImage>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class TextEngine;

class TextRecogniser {
public:
    TextRecogniser();
    ~TextRecogniser();
    TextRecogniser(const TextRecogniser&) = delete;
    TextRecogniser& operator=(const TextRecogniser&) = delete;

    // The text visible in `image`, line by line. A set flag (either may be null) ends the call within the picture
    // and throws LlamaModel::Cancelled; throws MivoError when recognition cannot run (the document module or the
    // English model is not installed, or the engine failed on the picture).
    [[nodiscard]] QString read(const QImage& image, const std::atomic<bool>* stop = nullptr,
                               const std::atomic<bool>* ended = nullptr);

    // Idle engines beyond the first are freed (engines in use are kept by their calls).
    void keepOne();

private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<TextEngine>> m_idle; // engines no call is using
};
