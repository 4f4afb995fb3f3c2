import QtQuick

// The rule-of-thirds grid over the preview; it takes no touches.
Item {
    CameraGridLine { vertical: true; position: 1 / 3 }
    CameraGridLine { vertical: true; position: 2 / 3 }
    CameraGridLine { vertical: false; position: 1 / 3 }
    CameraGridLine { vertical: false; position: 2 / 3 }
}
