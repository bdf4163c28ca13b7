import QtQuick
import Mivo.Ui
import Mivo.Owner
import Mivo.Window

// The analytics page alone, 860 points wide over the page background, on a preview range (no sidebar).
Rectangle {
    id: root
    required property OwnerAnalytics analytics
    required property string previewRange
    width: 860
    height: Math.max(4100, page.implicitHeight)
    color: Env.colors.bg

    AnalyticsView {
        id: page
        width: root.width
        height: implicitHeight
        paneWidth: root.width
        analytics: root.analytics
        previewRange: root.previewRange
    }
}
