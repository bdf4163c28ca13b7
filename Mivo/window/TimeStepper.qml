import QtQuick
import Mivo.Ui
import Mivo.Window

// Two arrows, up over down, on a small rounded plate.
Rectangle {
    id: root
    signal up()
    signal down()
    width: 20
    height: column.height
    radius: 5
    color: Env.colors.surface2
    Column {
        id: column
        spacing: 1
        StepperArrow { objectName: "stepUp"; symbol: "chevron.up"; onAction: root.up() }
        StepperArrow { objectName: "stepDown"; symbol: "chevron.down"; onAction: root.down() }
    }
}
