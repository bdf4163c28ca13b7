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
    }
    return QStringLiteral("Something went wrong.");
}
