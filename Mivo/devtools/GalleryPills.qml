import QtQuick
import Mivo.Ui

GalleryPage {
    title: "Pills and tags"

    GallerySection {
        title: "Status pills, bare"
        StatusPill { text: "Ready"; kind: StatusKind.Ready }
        StatusPill { text: "Live"; kind: StatusKind.Live }
        StatusPill { text: "Idle"; kind: StatusKind.Neutral }
        StatusPill { text: "Needs access"; kind: StatusKind.Warning }
        StatusPill { text: "Failed"; kind: StatusKind.Error }
    }
    GallerySection {
        title: "Status pills, filled"
        StatusPill { text: "Ready"; kind: StatusKind.Ready; filled: true }
        StatusPill { text: "Live"; kind: StatusKind.Live; filled: true }
        StatusPill { text: "Idle"; kind: StatusKind.Neutral; filled: true }
        StatusPill { text: "Needs access"; kind: StatusKind.Warning; filled: true }
        StatusPill { text: "Failed"; kind: StatusKind.Error; filled: true }
    }
    GallerySection {
        title: "Sample pill, platform tags, live dots"
        SamplePill {}
        PlatformTag { name: "Google Meet" }
        PlatformTag { name: "Zoom" }
        PlatformTag { name: "Teams" }
        PlatformTag { name: "In person" }
        PlatformTag { name: "Microsoft Teams" }
        PulsingDot { color: Env.colors.red; size: 6 }
        PulsingDot { color: Env.colors.green; size: 10 }
    }
}
