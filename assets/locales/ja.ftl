# ja catalogue (in progress; English is used until then)
