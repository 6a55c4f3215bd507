// Placeholder for an engine folder that has no code yet.
