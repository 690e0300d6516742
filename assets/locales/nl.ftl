# nl catalogue (in progress; English is used until then)
