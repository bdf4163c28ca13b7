#pragma once
#include <QString>
#include <exception>
#include <string>

// The program's error value: one user-facing sentence, complete with its final punctuation.
class MivoError : public std::exception {
public:
    explicit MivoError(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] const char* what() const noexcept override { return m_utf8.c_str(); }
    bool operator==(const MivoError& other) const { return m_message == other.m_message; }

private:
    QString m_message;
    std::string m_utf8;
};

// A failure of URL loading (any network transfer: time-out, unreachable host, cancelled, bad response).
class NetworkError : public std::exception {
public:
    explicit NetworkError(QString description) : m_description(std::move(description)), m_utf8(m_description.toStdString()) {}
    // `code`: the URL-loading error code (-1001 timed out, -1009 offline, …); 0 when none is known.
    NetworkError(QString description, int code) : NetworkError(std::move(description)) { m_code = code; }
    [[nodiscard]] const QString& description() const { return m_description; }
    [[nodiscard]] int code() const { return m_code; }
    [[nodiscard]] const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_description;
    std::string m_utf8;
    int m_code = 0;
};

// The sentence the user reads for any failure: a MivoError's message; "No internet connection." for any
// network failure; otherwise the error's own description.
QString friendly(const std::exception& error);
QString friendly(const std::exception_ptr& error);
