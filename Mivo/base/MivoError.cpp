#include "base/MivoError.h"

QString friendly(const std::exception& error)
{
    if (const auto* mivo = dynamic_cast<const MivoError*>(&error))
        return mivo->message();
    if (dynamic_cast<const NetworkError*>(&error))
        return QStringLiteral("No internet connection.");
    return QString::fromUtf8(error.what());
}

QString friendly(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return friendly(e);
    } catch (...) {
        // Not a std::exception, so no text of its own: the general sentence below. Nothing is logged here: the
        // callers' own lines take their text from this helper.
    }
    return QStringLiteral("Something went wrong.");
}
