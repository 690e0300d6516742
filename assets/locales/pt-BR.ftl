# pt-BR catalogue (in progress; English is used until then)
