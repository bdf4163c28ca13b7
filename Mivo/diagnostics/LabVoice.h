#pragma once
// The owner build's lab voice: another process of the same user asks the running application, by a D-Bus
// session signal, to play a WAV file from the "mivo-lab" folder in the home folder.
//
// Thread rule: main thread only; the signal is delivered on the main thread.
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QSoundEffect;

class LabVoice final : public QObject {
    Q_OBJECT
public:
    // The session-bus signal: interface "example.mivo.owner", member "LabPlay" (the notification
    // "example.mivo.owner.lab-play"), one text argument, the file's path; from any sender and path.
    static constexpr const char* interface = "example.mivo.owner";
    static constexpr const char* member = "LabPlay";

    struct Options {
        bool owner = false;
        QString labFolder; // "mivo-lab" in the home folder when empty
    };
    // Installs the process's listener once, in the owner build only.
    static void listen();
    static void listen(const Options& options);
    [[nodiscard]] static bool listening();

    // The file to play for a requested path: a regular file whose resolved path (links followed) lies inside the
    // lab folder's resolved path and ends in ".wav" (lower case), else none.
    [[nodiscard]] static std::optional<QString> accepted(const QString& path, const QString& labFolder);

    explicit LabVoice(QString labFolder, QObject* parent = nullptr);
    ~LabVoice() override;
    // Plays an accepted file, replacing the one playing, and logs "lab: played <name>".
    void play(const QString& path);
    [[nodiscard]] QString lastPlayed() const { return m_lastPlayed; }

public slots:
    void onLabPlay(const QString& path);

private:
    QString m_labFolder;
    std::unique_ptr<QSoundEffect> m_player;
    QString m_lastPlayed;
};
