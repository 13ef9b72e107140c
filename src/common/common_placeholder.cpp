// Replaced by the common utilities.
