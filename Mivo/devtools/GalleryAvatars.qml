import QtQuick
import Mivo.Ui

GalleryPage {
    id: page
    title: "Avatars"
    readonly property var people: [
        { email: "team.lead@example.com", name: "" },
        { email: "ops+news@example.com", name: "" },
        { email: "ana@example.com", name: "Ana Ruiz" },
        { email: "kofi@example.com", name: "Kofi Mensah" },
        { email: "li@example.com", name: "li wei" }
    ]

    GallerySection {
        title: "Initials avatars"
        Avatar { seed: ""; size: 40 }
        Avatar { seed: "ops@example.com"; size: 40 }
        Avatar { seed: "ops+news@example.com"; size: 40 }
        Avatar { seed: "team.lead@example.com"; size: 40 }
        Avatar { seed: "x@example.com"; label: "north-east wind"; size: 40 }
        Avatar { seed: "a"; size: 28 }
        Avatar { seed: "b"; size: 28 }
        Avatar { seed: "abc"; size: 28 }
        Avatar { seed: "ABC"; size: 28 }
    }
    GallerySection {
        title: "Stacks: 5 faces max 3, 3 faces max 3, max 0"
        AvatarStack { faces: page.people; max: 3; size: 28 }
        AvatarStack { faces: page.people.slice(0, 3); max: 3; size: 28 }
        AvatarStack { faces: page.people; max: 0; size: 28 }
    }
    GallerySection {
        title: "Profile avatar without a picture"
        ProfileAvatar { email: "ana@example.com"; displayName: "Ana Ruiz"; size: 40 }
        ProfileAvatar { email: "ana@example.com"; displayName: "Ana Ruiz"; pictureURL: "http://example.com/a.png"; size: 40 }
    }
}
