#pragma once
// A fixture model whose permission watch reads the test's desktop answers (a FakePermissionProbe over
// `answers`), opening no settings page and starting no program.
//
// Thread rule: main thread only.
#include "core/PermissionWatch.h"
#include "doubles/FakePermissionProbe.h"
#include "doubles/FixtureAppModel.h"

#include <memory>

inline FixtureAppModel::Options watchedPermissions(std::shared_ptr<FakePermissionAnswers> answers)
{
    FixtureAppModel::Options o;
    o.makePermissions = [answers] {
        Permissions::Options po;
        po.openPane = [](SystemSettings::Pane) {};
        po.startDetached = [](const QString&, const QStringList&) { return false; };
        return std::make_unique<PermissionWatch>(std::make_unique<FakePermissionProbe>(answers), UserDefaults::standard(),
                                                 std::move(po));
    };
    return o;
}
