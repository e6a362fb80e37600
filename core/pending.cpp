// Handlers whose modules are not in the tree yet. Each is replaced by the
// real one when its module lands.
