// Placeholder translation unit: a shared library target needs one source of its own.
