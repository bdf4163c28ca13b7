import QtQuick
import Mivo.Ui
import Mivo.Island

// The fade of the island's collapsed glyph and expanded content when it opens or closes: ease-out over 0.18 s
// after 0.07 s when opening, ease-in over 0.08 s when closing, ease-in-out over 0.12 s under reduced motion.
SequentialAnimation {
    id: fade
    required property IslandState island
    PauseAnimation { duration: !Theme.reduceMotion && fade.island.expanded ? 70 : 0 }
    NumberAnimation {
        duration: Theme.reduceMotion ? Theme.reducedMs : fade.island.expanded ? 180 : 80
        easing: Theme.reduceMotion ? Theme.reducedEasing : fade.island.expanded ? Theme.fadeEasing : Theme.easeInEasing
    }
}
