#pragma once
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;

// The product web service's list of people told by e-mail about new versions: POST {"email","action"} to
// "/api/updates". Replies 200…299 succeed; otherwise the JSON "message" of the reply, or a fixed sentence.
//
// Thread rule: main thread only; the request runs in the network stack and `done` runs on the main thread.
namespace UpdateEmails {
enum class Action { subscribe, unsubscribe };

// At most 254 characters, and the whole text matches "^[^\s@]+@[^\s@]+\.[^\s@]+$".
bool isValid(const QString& email);
// The address as it is checked and sent: white space and line breaks trimmed from both ends, lower case.
[[nodiscard]] QString normalized(const QString& email);

struct Options {
    QUrl endpoint;
    // Developer models send nothing and succeed at once.
    bool previewMode = false;
    int timeoutMs = 15000;
};

// `done` gets an empty text on success, else the message for the user.
void send(QNetworkAccessManager& network, const Options& options, Action action, const QString& email,
          std::function<void(const QString& failure)> done);

// The message for a reply: empty for 2xx, the body's "message" when it is a JSON object of texts, else the
// fixed "That didn't go through. Try again in a moment."
QString failureFor(int httpStatus, const QByteArray& body);
} // namespace UpdateEmails
