#pragma once
// Set-up for tests that record the X screen with a private sound server.
#include "capture/SoundFixture.h"
#include "platform/X11Screen.h"

#include <QStandardPaths>
#include <QString>

#include <initializer_list>
#include <memory>

// Checks the display, the X server and `programs`, then starts `pulse`. Returns why the test can't run (to skip
// it), or empty with `pulse` ready.
inline QString startScreenAndSound(std::unique_ptr<SoundFixture::PrivatePulse>& pulse,
                                   std::initializer_list<const char*> programs)
{
    if (QString why = SoundFixture::displayMissing(); !why.isEmpty())
        return why;
    if (!X11ScreenSource::available())
        return QStringLiteral("the X server does not answer");
    for (const char* program : programs)
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return QString::fromLatin1(program) + QStringLiteral(" is not installed");
    pulse = std::make_unique<SoundFixture::PrivatePulse>();
    if (!pulse->ready())
        return QStringLiteral("no PulseAudio daemon could be started for the test: ") + pulse->why();
    return {};
}
