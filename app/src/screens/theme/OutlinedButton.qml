import Kestrovane
ThemedButton { kind: "outlined" }
