// The stream probe grows here.
