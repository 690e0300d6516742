# es catalogue (in progress; English is used until then)
