// The batch layer grows here: worker, AC-3 to WAV, progress monitor.
