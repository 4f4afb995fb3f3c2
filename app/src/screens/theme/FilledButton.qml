import Kestrovane
ThemedButton { kind: "filled" }
